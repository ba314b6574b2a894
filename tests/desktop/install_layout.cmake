# Installs the build folder BUILD_DIR with DESTDIR=STAGE and prefix /usr, then checks the files a
# user and the desktop expect. Run as: cmake -DBUILD_DIR=... -DSTAGE=... -DVERSION=... -P this.
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR STAGE VERSION)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}); are all programs built?\n${output}")
endif()

set(root ${STAGE}/usr)
set(programs bin/kestrow bin/kestrow-cli bin/kestrow-appserver)
set(files
  share/applications/kestrow.desktop
  share/icons/hicolor/scalable/apps/kestrow.svg
  share/man/man1/kestrow-cli.1)
foreach(path IN LISTS programs files)
  if(NOT EXISTS ${root}/${path} OR IS_DIRECTORY ${root}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(path IN LISTS programs)
  execute_process(COMMAND test -x ${root}/${path} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "installed without execute permission: ${path}")
  endif()
endforeach()

# Nothing else: no libraries, headers or test programs of the build.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
list(SORT installed)
set(expected ${programs} ${files})
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ\n  expected: ${expected}\n  installed: ${installed}")
endif()

# The installed command line tool runs from its new place and tells the project's version.
execute_process(COMMAND ${root}/bin/kestrow-cli --version
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output STREQUAL "kestrow-cli ${VERSION}\n")
  message(FATAL_ERROR "installed kestrow-cli --version: status ${status}, '${output}' ${errors}")
endif()

# The manual page and the desktop entry name the same program and version.
file(STRINGS ${root}/share/man/man1/kestrow-cli.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "\"Kestrow ${VERSION}\"")
  message(FATAL_ERROR "the manual page's title line does not name Kestrow ${VERSION}: ${title}")
endif()
file(STRINGS ${root}/share/applications/kestrow.desktop entry)
foreach(line "Exec=kestrow" "Icon=kestrow")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
