// The window's long work measured from outside, on the offscreen platform:
//
//   kestrow-window-bench ALIASES ALIAS TABLE generate OUTPUT   generate all fields of TABLE
//   kestrow-window-bench ALIASES ALIAS TABLE open              open TABLE until its rows show
//   kestrow-window-bench ALIASES ALIAS TABLE browse            open, Last, 50 Page Up, 50 Page Down,
//                                                              then single moves: First, Next,
//                                                              Prior, Last again, the bookmark
//   kestrow-window-bench ALIASES ALIAS SELECT browse-query     the same on the rows of a SELECT
//   kestrow-window-bench ALIASES ALIAS TABLE edit N            open, go to record N (from 1),
//                                                              change its first text field, post
//
// Prints the time of every step and the process's maximum resident size.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The processor time the process has used, in milliseconds: on a busy machine the wall time of
// a step also holds the time spent waiting for a processor.
double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Milliseconds since the timer started; starts it again.
double Lap(QElapsedTimer& timer) {
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

// Opens the table (or runs the SELECT) in the window; returns its time.
double Open(kestrow::TMainForm& form, const QString& what, bool query) {
    QElapsedTimer timer;
    if (query) {
        form.findChild<QTabWidget*>("pc")->setCurrentIndex(1);
        form.findChild<QPlainTextEdit*>("meSQL")->setPlainText(what);
        timer.start();
        form.findChild<QPushButton*>("cmOpen")->click();
    } else {
        Choose(*form.findChild<TTextListBox*>("lbTables"), what);
        timer.start();
        form.lbTablesDblClick();
    }
    QApplication::processEvents();
    return Lap(timer);
}

// Last, then 50 Page Up and 50 Page Down in the grid.
void Browse(kestrow::TMainForm& form, double openMs) {
    QElapsedTimer timer;
    timer.start();
    form.findChild<QToolButton*>("nbLast")->click();
    QApplication::processEvents();
    const double lastMs = Lap(timer);
    auto* grid = form.findChild<kestrow::TDBGrid*>("dgGrid");
    const double cpuBefore = CpuMs();
    for (int i = 0; i < 50; ++i) QTest::keyClick(grid, Qt::Key_PageUp);
    for (int i = 0; i < 50; ++i) QTest::keyClick(grid, Qt::Key_PageDown);
    QApplication::processEvents();
    const double pagesMs = Lap(timer);
    const double pagesCpuMs = CpuMs() - cpuBefore;
    std::printf("open: %.1f ms, last: %.1f ms, pages: %.1f ms (processor %.1f ms), max RSS %ld KB\n",
                openMs, lastMs, pagesMs, pagesCpuMs, MaxRssKb());

    // Single moves of the navigator once the end is known, and the return to a bookmark.
    kestrow::TDataSet& dataSet = *form.CurrentDataSet();
    const kestrow::TMark mark = dataSet.MarkRecord();
    auto press = [&](const char* button) {
        timer.restart();
        form.findChild<QToolButton*>(button)->click();
        QApplication::processEvents();
        return Lap(timer);
    };
    const double firstMs = press("nbFirst");
    const double nextMs = press("nbNext");
    const double priorMs = press("nbPrior");
    const double lastAgainMs = press("nbLast");
    timer.restart();
    dataSet.ReturnToMark(mark);
    QApplication::processEvents();
    const double bookmarkMs = Lap(timer);
    std::printf("first: %.1f ms, next: %.1f ms, prior: %.1f ms, last again: %.1f ms, "
                "bookmark: %.1f ms, max RSS %ld KB\n",
                firstMs, nextMs, priorMs, lastAgainMs, bookmarkMs, MaxRssKb());
}

// Goes to record `number`, types a new value into its first text field in the grid and posts it.
int Edit(kestrow::TMainForm& form, long number, double openMs) {
    kestrow::TDataSet& dataSet = *form.CurrentDataSet();
    auto* grid = form.findChild<kestrow::TDBGrid*>("dgGrid");
    int column = -1;
    for (int i = 0; i < dataSet.FieldCount() && column < 0; ++i) {
        if (kestrow::ValueKindOf(dataSet.Fields(i).DataType()) == kestrow::TValueKind::Bytes) {
            column = i;
        }
    }
    if (column < 0) qFatal("the table has no text field");
    QElapsedTimer timer;
    timer.start();
    grid->SetUpdatesSuspended(true);
    dataSet.MoveFirst();
    for (long i = 1; i < number && !dataSet.AtEnd(); ++i) dataSet.MoveNext();
    grid->SetUpdatesSuspended(false);
    QApplication::processEvents();
    const double moveMs = Lap(timer);
    if (dataSet.AtEnd() && number > 1) qFatal("the table has fewer than %ld records", number);
    const kestrow::TMark mark = dataSet.MarkRecord();
    if (!mark) qFatal("the record has no bookmark");
    const std::string old = dataSet.Fields(column).TextValue();
    const QString typed = QString::fromStdString(old == "edited" ? "edited again" : "edited");

    timer.restart();
    kestrow::TDBGridModel& model = grid->Model();
    if (!model.setData(model.index(model.ActiveRow(), column), typed)) qFatal("the cell refused");
    form.findChild<QToolButton*>("nbPost")->click();
    QApplication::processEvents();
    const double editMs = Lap(timer);
    if (dataSet.Fields(column).TextValue() != typed.toStdString() || dataSet.MarkRecord().value_or(kestrow::TBookmark{}).data != mark->data ||
        model.data(model.index(model.ActiveRow(), column)).toString() != typed) {
        qFatal("the edited record is not current after the post");
    }
    std::printf("open: %.1f ms, move: %.1f ms, edit: %.1f ms, max RSS %ld KB\n", openMs, moveMs,
                editMs, MaxRssKb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc >= 5 ? argv[4] : QString();
    if (argc < 5 || (mode == "edit" && argc < 6)) {
        std::fprintf(stderr,
                     "usage: %s ALIASES ALIAS TABLE generate OUTPUT | open | browse | edit N\n"
                     "       %s ALIASES ALIAS SELECT browse-query\n",
                     argv[0], argv[0]);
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

    Choose(*form.findChild<TTextListBox*>("lbAliases"), argv[2]);
    form.lbAliasesClick();
    const QString what = QString::fromLocal8Bit(argv[3]);
    const double openMs = Open(form, what, mode == "browse-query");
    if (mode == "open") {
        std::printf("open: %.1f ms, max RSS %ld KB\n", openMs, MaxRssKb());
        return 0;
    }
    if (mode == "browse" || mode == "browse-query") {
        Browse(form, openMs);
        return 0;
    }
    if (mode == "edit") return Edit(form, std::atol(argv[5]), openMs);
    auto* fields = form.findChild<TTextListBox*>("lbFields");
    fields->selectAll();
    form.findChild<QLineEdit*>("edTable")->setText(argv[3]);
    form.findChild<QLineEdit*>("edFile")->setText(argc > 5 ? argv[5] : "/dev/null");
    QElapsedTimer timer;
    timer.start();
    form.cmGenerateClick();
    std::printf("open: %.1f ms, generate: %.3f s, max RSS %ld KB\n", openMs,
                static_cast<double>(timer.nsecsElapsed()) / 1e9, MaxRssKb());
    return 0;
}
