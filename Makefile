# The two set-up commands: `make run` builds and starts the program, `make test` installs what is
# needed, builds and runs every test (also under the address and undefined-behaviour sanitizers).
# `make check` is the inner loop: it rebuilds what changed in the release build and runs its tests.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# The tests mostly wait (on the database servers, on sockets, on the programs they start), so
# ctest runs twice as many of them at once as there are cores.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
# Their temporary files go to /dev/shm, in memory, when it has 2 GB free (the SQLite files they
# fill a statement at a time then wait on no disk), else where TMPDIR says. Not to a folder of
# its own there: the local sockets some tests make below it have to stay within 107 bytes.
TEST_TMPDIR ?= $(or $(shell df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 && $$4 > 2097152 { print "/dev/shm" }'),$(TMPDIR),/tmp)
# $(call run_tests,BUILD FOLDER): its tests.
run_tests = TMPDIR=$(TEST_TMPDIR) ctest --test-dir $(1) --output-on-failure -j $(TEST_JOBS)
CMAKE_FLAGS ?=

# `make install PREFIX=DIR` installs the programs, the desktop entry, its icon and the manual page
# under DIR (/usr/local by default); DESTDIR=STAGE puts them under STAGE/DIR, as a package does.
PREFIX ?= /usr/local
DESTDIR ?=

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?=
FUZZ_TARGETS = literal quote_text cutter aliases datetime pg_joinable settings wire_server wire_client target_literal

.PHONY: setup build install run check test test-release test-asan release-tests asan-build asan-tests bench bench-compare clean fuzz fuzz-build

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

run: build
	bash scripts/run.sh $(BUILD)

# Configures the release build once; later changes to the CMake files reconfigure it by
# themselves when it builds.
$(BUILD)/build.ninja:
	bash scripts/setup.sh
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

check: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	$(call run_tests,$(BUILD))

test-release: build
	$(MAKE) --no-print-directory release-tests

test-asan: setup
	$(MAKE) --no-print-directory asan-tests

# `make test`: the release build, then its tests while the sanitizer build compiles (they mostly
# wait on servers and sockets, so the two share the cores well), then the sanitizer tests. Each
# part's output is printed whole once it ends, not interleaved; -k lets the other part finish
# when one fails, and make test fails with either.
test: build
	$(MAKE) --no-print-directory -k -j 2 --output-sync=target release-tests asan-tests

release-tests:
	$(call run_tests,$(BUILD))

# The compiler of the sanitizer build; the shipped programs (build/) are built with GCC. Under the
# address and undefined-behaviour sanitizers clang (at -O0) compiles the same code in less than
# half of GCC's time (at -Og, see CMakeLists.txt); ASAN_CXX=g++ builds it with GCC. Building both
# also keeps the code free of what one compiler happens to get right, such as an order of
# evaluation of a call's arguments.
ASAN_CXX ?= clang++-14
asan-build:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROW_SANITIZE=ON -DKESTROW_BENCH=OFF \
	  -DCMAKE_CXX_COMPILER=$(ASAN_CXX) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-tests: asan-build
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(call run_tests,$(ASAN_BUILD))

bench: build
	$(BUILD)/bench/kestrow-bench $(BENCH_FLAGS)

# `make bench-compare` times Kestrow's generation and loading against the engines' own tools on
# the bench-data table at 10,000, 100,000 and 1,000,000 rows (FULL=1 adds 10,000,000) and writes
# docs/benchmarks.md with its two plots; the loads are timed up to 1,000,000 rows, and the bench
# data is kept in $(BUILD)/bench-data for the next run. COMPARE_FLAGS passes more options to the
# script (bench/compare/compare.py --help), BENCH_DATA names the folder of the bench-data scripts.
FULL ?=
COMPARE_FLAGS ?=
# Debian's python3, which python3-matplotlib goes with (not one of another Python earlier on PATH).
SYSTEM_PYTHON ?= /usr/bin/python3
bench-compare: $(BUILD)/build.ninja
	bash scripts/setup.sh bench
	cmake --build $(BUILD) -j $(JOBS) --target kestrow-cli
	$(SYSTEM_PYTHON) bench/compare/compare.py --build $(BUILD) $(if $(filter 1,$(FULL)),--full) $(COMPARE_FLAGS)

# `make fuzz FUZZ_SECONDS=N` runs every fuzz target for N seconds (clang, libFuzzer, address and
# undefined-behaviour sanitizers), one after the other, or side by side with `make -j`. What a run
# learns stays in $(FUZZ_BUILD)/runs/<target>/corpus; failing inputs go to .../found/. The
# repository's corpus (fuzz/corpus/<target>) is read, never written (see fuzz/README.md). A failing
# target stops make; `make -k fuzz` runs the others all the same, and FUZZ_FLAGS="-fork=1
# -ignore_crashes=1" keeps a target going past its failures.
fuzz: $(addprefix fuzz-run-,$(FUZZ_TARGETS))

fuzz-build: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DKESTROW_FUZZ=ON \
	  -DKESTROW_SANITIZE=ON -DKESTROW_TESTS=OFF -DKESTROW_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz-run-%: fuzz-build
	mkdir -p $(FUZZ_BUILD)/runs/$*/corpus $(FUZZ_BUILD)/runs/$*/found
	$(FUZZ_BUILD)/fuzz/fuzz_$* -max_total_time=$(FUZZ_SECONDS) -max_len=4096 $(FUZZ_FLAGS) \
	  -artifact_prefix=$(FUZZ_BUILD)/runs/$*/found/ $(FUZZ_BUILD)/runs/$*/corpus fuzz/corpus/$*

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
