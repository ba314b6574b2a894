// The window's long work measured from outside, on the offscreen platform:
//
//   kestrow-window-bench ALIASES ALIAS TABLE generate OUTPUT   generate all fields of TABLE
//   kestrow-window-bench ALIASES ALIAS TABLE open              open TABLE until its rows show
//   kestrow-window-bench ALIASES ALIAS TABLE browse            open, Last, then page through
//
// Prints the time of the step and the process's maximum resident size.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "app/db_grid.h"
#include "app/main_form.h"
#include "app/server_registry.h"
#include "app/text_list_box.h"
#include "sources/engine/aliases.h"

namespace {

using kestrow::TTextListBox;

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Choose(TTextListBox& list, const QString& name) {
    const auto found = list.findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) qFatal("no entry %s", qPrintable(name));
    list.setCurrentItem(found.front());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ALIASES ALIAS TABLE generate OUTPUT | open | browse\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kestrow::TSession session(kestrow::LoadAliasFile(argv[1]));
    kestrow::TNoServers servers;
    kestrow::TMainForm form(session, servers);
    form.resize(708, 461);
    form.show();
    QApplication::processEvents();
    const QString mode = argv[4];

    Choose(*form.findChild<TTextListBox*>("lbAliases"), argv[2]);
    form.lbAliasesClick();
    Choose(*form.findChild<TTextListBox*>("lbTables"), argv[3]);
    QElapsedTimer timer;
    timer.start();
    form.lbTablesDblClick();
    QApplication::processEvents();
    const double openMs = timer.nsecsElapsed() / 1e6;
    if (mode == "open") {
        std::printf("open: %.1f ms, max RSS %ld KB\n", openMs, MaxRssKb());
        return 0;
    }
    if (mode == "browse") {
        timer.restart();
        form.findChild<QToolButton*>("nbLast")->click();
        QApplication::processEvents();
        const double lastMs = timer.nsecsElapsed() / 1e6;
        auto* grid = form.findChild<kestrow::TDBGrid*>("dgGrid");
        for (int i = 0; i < 50; ++i) QTest::keyClick(grid, Qt::Key_PageUp);
        for (int i = 0; i < 50; ++i) QTest::keyClick(grid, Qt::Key_PageDown);
        std::printf("open: %.1f ms, last: %.1f ms, max RSS %ld KB\n", openMs, lastMs, MaxRssKb());
        return 0;
    }
    auto* fields = form.findChild<TTextListBox*>("lbFields");
    fields->selectAll();
    form.findChild<QLineEdit*>("edTable")->setText(argv[3]);
    form.findChild<QLineEdit*>("edFile")->setText(argc > 5 ? argv[5] : "/dev/null");
    timer.restart();
    form.cmGenerateClick();
    std::printf("generate: %.3f s, max RSS %ld KB\n", timer.nsecsElapsed() / 1e9, MaxRssKb());
    return 0;
}
