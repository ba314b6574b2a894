// The window's controls with their design positions, anchors, texts and tab order.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "app/anchor_layout.h"
#include "app/data_source.h"
#include "app/db_grid.h"
#include "app/db_navigator.h"
#include "app/drop_down_box.h"
#include "app/main_form.h"
#include "app/memo.h"
#include "app/radio_group.h"
#include "app/splitter.h"
#include "app/text_list_box.h"

namespace kestrow {

namespace {

template <typename Widget, typename... Args>
Widget* Named(const char* name, Args&&... args) {
    // Arguments go to the widget's constructor unchanged, so a parent passed here sets ownership.
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

QFrame* Panel(const char* name, QWidget* parent, bool raised) {
    auto* panel = Named<QFrame>(name, parent);
    // A panel that is not raised keeps QFrame's default of no frame.
    if (raised) panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return panel;
}

QBoxLayout* Box(QBoxLayout::Direction direction, QWidget* parent) {
    auto* layout = new QBoxLayout(direction, parent);
    // Zero margins and spacing keep the design's pixel positions from shifting.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A tab that lights up under the mouse.
QTabWidget* Pages(const char* name, QWidget* parent, QTabWidget::TabPosition position) {
    auto* pages = Named<QTabWidget>(name, parent);
    pages->setTabPosition(position);
    // WA_Hover makes the tab bar receive hover events, which the style uses to light the tab under
    // the mouse.
    pages->tabBar()->setAttribute(Qt::WA_Hover);
    return pages;
}

QWidget* Page(const char* name, QTabWidget* pages, const QString& caption) {
    // Created without a parent; addTab reparents the page into the tab widget.
    auto* page = Named<QWidget>(name);
    pages->addTab(page, caption);
    return page;
}

}  // namespace

void TMainForm::BuildControls() {
    QBoxLayout* top = Box(QBoxLayout::TopToBottom, this);
    paExtended = Named<QWidget>("paExtended", this);
    // The top strip has a fixed 285 pixels, the design height of the output panel, while the
    // bottom panel takes stretch 1, so enlarging the window grows only the grid area.
    paExtended->setFixedHeight(285);
    sp2 = Named<TvgSplitter>("sp2", Qt::Vertical, this);
    paBottom = Panel("paBottom", this, true);
    top->addWidget(paExtended);
    top->addWidget(sp2);
    top->addWidget(paBottom, 1);
    // The splitter is handed the two panels it sits between.
    sp2->SetControls(paExtended, paBottom);

    BuildConnectionPages(paExtended);
    BuildBottomPanel(paBottom);
    setTabOrder(paExtended, paBottom);
}

void TMainForm::BuildConnectionPages(QWidget* parent) {
    QBoxLayout* row = Box(QBoxLayout::LeftToRight, parent);
    // Tabs sit below the pages.
    pcConn = Pages("pcConn", parent, QTabWidget::South);
    pcConn->setFixedWidth(337);
    vgSplitter1 = Named<TvgSplitter>("vgSplitter1", Qt::Horizontal, parent);
    paRight = Named<QWidget>("paRight", parent);
    row->addWidget(pcConn);
    row->addWidget(vgSplitter1);
    row->addWidget(paRight, 1);
    vgSplitter1->SetControls(pcConn, paRight);

    tsBDE = Page("tsBDE", pcConn, "BDE");
    tsMidas = Page("tsMidas", pcConn, "Midas");
    BuildBdePage(tsBDE);
    BuildMidasPage(tsMidas);
    BuildOutputPanel(paRight);
    setTabOrder(pcConn, paRight);
}

void TMainForm::BuildBdePage(QWidget* page) {
    QBoxLayout* row = Box(QBoxLayout::LeftToRight, page);
    paLeft = Panel("paLeft", page, true);
    paLeft->setFixedWidth(101);
    sp1 = Named<TvgSplitter>("sp1", Qt::Horizontal, page);
    pc = Pages("pc", page, QTabWidget::North);
    row->addWidget(paLeft);
    row->addWidget(sp1);
    row->addWidget(pc, 1);
    sp1->SetControls(paLeft, pc);

    // Rectangles given to Place are in the design's coordinates for a page of this size; anchored
    // edges keep their distance when the page is resized. A label placed with zero width and
    // height sizes itself to its text.
    auto* left = new TAnchorLayout(paLeft, {101, 257});
    auto* label1 = Named<QLabel>("Label1", "Aliases:", paLeft);
    lbAliases = Named<TTextListBox>("lbAliases", paLeft);
    left->Place(label1, {4, 8, 0, 0});
    left->Place(lbAliases, {4, 28, 89, 217}, kAnchorsAll);

    tsTable = Page("tsTable", pc, "&Table");
    tsQuery = Page("tsQuery", pc, "&Select");
    tsExec = Page("tsExec", pc, "&Execute");
    // The three inner pages share one page area, so one design size serves all three.
    const QSize pageSize(217, 229);

    auto* table = new TAnchorLayout(tsTable, pageSize);
    lbTables = Named<TTextListBox>("lbTables", tsTable);
    edIndex = Named<QLineEdit>("edIndex", tsTable);
    cmApplyIndex = Named<QPushButton>("cmApplyIndex", "Set &order", tsTable);
    // The list stretches with the page while the edit and the button stay on the bottom edge.
    table->Place(lbTables, {4, 4, 205, 185}, kAnchorsAll);
    table->Place(edIndex, {8, 200, 109, 21}, akLeft | akBottom);
    table->Place(cmApplyIndex, {140, 200, 69, 25}, akRight | akBottom);
    setTabOrder(lbTables, edIndex);
    setTabOrder(edIndex, cmApplyIndex);

    auto* query = new TAnchorLayout(tsQuery, pageSize);
    meSQL = CreateMemo(tsQuery, "meSQL");
    cmOpen = Named<QPushButton>("cmOpen", "&Open", tsQuery);
    query->Place(meSQL, {4, 4, 205, 185}, kAnchorsAll);
    query->Place(cmOpen, {4, 200, 69, 25}, akLeft | akBottom);
    setTabOrder(meSQL, cmOpen);

    auto* exec = new TAnchorLayout(tsExec, pageSize);
    meExec = CreateMemo(tsExec, "meExec");
    cmExec = Named<QPushButton>("cmExec", "&Execute", tsExec);
    chTrans = Named<QCheckBox>("chTrans", "&Transaction", tsExec);
    exec->Place(meExec, {4, 4, 205, 185}, kAnchorsAll);
    exec->Place(cmExec, {140, 200, 69, 25}, akRight | akBottom);
    exec->Place(chTrans, {4, 204, 97, 17}, akLeft | akBottom);
    setTabOrder(meExec, cmExec);
    setTabOrder(cmExec, chTrans);
}

void TMainForm::BuildMidasPage(QWidget* page) {
    auto* midas = new TAnchorLayout(page, {329, 257});
    edComputer = Named<QLineEdit>("edComputer", page);
    edUser = Named<QLineEdit>("edUser", page);
    edPassword = Named<QLineEdit>("edPassword", page);
    edPassword->setEchoMode(QLineEdit::Password);
    auto* ole = Named<TDropDownBox>("edOLE", page);
    // A class registered while the window runs is offered the next time the list drops down.
    ole->SetOnDropDown([this] { Guarded([this] { ListRegisteredServers(*edOLE); }); });
    edOLE = ole;
    // Editable, so a ProgID that is not listed can be typed.
    edOLE->setEditable(true);
    // A label's access key moves the focus to the box beside it.
    const auto label = [page, midas](const char* name, const char* caption, QWidget* buddy,
                                     QRect design, int anchors = kAnchorsTopLeft) {
        auto* text = Named<QLabel>(name, caption, page);
        text->setBuddy(buddy);
        midas->Place(text, design, anchors);
    };
    label("Label5", "&Computer:", edComputer, {8, 8, 0, 0});
    label("Label7", "&User:", edUser, {12, 36, 0, 0});
    label("Label8", "&Password:", edPassword, {8, 64, 0, 0});
    label("Label9", "&OLE serv:", edOLE, {8, 92, 0, 0});
    label("Label10", "Providers:", nullptr, {180, 4, 0, 0});
    // Anchored right and bottom so it moves together with edOrder.
    label("Label11", "Order:", nullptr, {116, 224, 0, 0}, akRight | akBottom);
    gbConn = Named<TGroupBox>("gbConn", "Connect &type:", page);
    chForceAppServ = Named<QCheckBox>("chForceAppServ", "Force IAppServer", page);
    cmConnect = Named<QPushButton>("cmConnect", "Connect", page);
    lbProvList = Named<TTextListBox>("lbProvList", page);
    edOrder = Named<QLineEdit>("edOrder", page);
    cmApplyOrder = Named<QPushButton>("cmApplyOrder", "&Apply", page);
    midas->Place(edComputer, {64, 4, 109, 21});
    midas->Place(edUser, {64, 32, 109, 21});
    midas->Place(edPassword, {64, 60, 109, 21});
    midas->Place(gbConn, {4, 112, 169, 81});
    midas->Place(chForceAppServ, {4, 200, 109, 17});
    midas->Place(cmConnect, {4, 220, 75, 25});
    midas->Place(lbProvList, {180, 24, 141, 189}, kAnchorsAll);
    midas->Place(edOrder, {148, 220, 121, 21}, akRight | akBottom);
    midas->Place(cmApplyOrder, {276, 220, 45, 25}, akRight | akBottom);
    midas->Place(edOLE, {64, 88, 109, 21});

    auto* conn = new TAnchorLayout(gbConn, {169, 81});
    rbDCOM = Named<QRadioButton>("rbDCOM", "DCOM", gbConn);
    rbSockets = Named<QRadioButton>("rbSockets", "Sockets", gbConn);
    edPort = Named<QLineEdit>("edPort", "211", gbConn);
    rbOLE = Named<QRadioButton>("rbOLE", "OLE Enterprise", gbConn);
    // The radio buttons share gbConn as their parent, which makes them exclusive among themselves;
    // DCOM starts checked.
    rbDCOM->setChecked(true);
    conn->Place(rbDCOM, {8, 16, 101, 17});
    conn->Place(rbSockets, {8, 36, 93, 17});
    conn->Place(edPort, {100, 32, 57, 21});
    conn->Place(rbOLE, {8, 56, 101, 21});
    setTabOrder(rbDCOM, rbSockets);
    setTabOrder(rbSockets, edPort);
    setTabOrder(edPort, rbOLE);

    QWidget* order[] = {edComputer, edUser,     edPassword, gbConn,       chForceAppServ,
                        cmConnect,  lbProvList, edOrder,    cmApplyOrder, edOLE};
    // Links each entry to the next, so i = 1 puts edUser after edComputer, and edOLE ends the
    // chain.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TMainForm::BuildOutputPanel(QWidget* panel) {
    auto* output = new TAnchorLayout(panel, {368, 285});
    lbFields = Named<TTextListBox>("lbFields", panel);
    // Extended selection lets Shift and Ctrl pick several fields; cmGenerateClick reads each
    // item's selected flag.
    lbFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    edField = Named<QLineEdit>("edField", panel);
    edTable = Named<QLineEdit>("edTable", panel);
    // Defaults to inserts.sql in the user's home directory.
    edFile = Named<QLineEdit>("edFile", QDir::home().filePath("inserts.sql"), panel);
    cmBrowse = Named<QPushButton>("cmBrowse", "&Browse...", panel);
    laDone = Named<QLabel>("laDone", "Done: 0 records", panel);
    rbOrigin = Named<TRadioGroup>("rbOrigin", " Start from: ",
                                  QStringList{"First record", "Current record"}, 2, panel);
    // Item 0 is the one cmGenerateClick turns into starting from the first record.
    rbOrigin->SetItemIndex(0);
    cmGenerate = Named<QPushButton>("cmGenerate", "&Generate", panel);
    lbTime = Named<QLabel>("lbTime", "0", panel);
    output->Place(Named<QLabel>("Label3", "Fields:", panel), {8, 4, 0, 0});
    output->Place(lbFields, {8, 24, 125, 225}, akLeft | akTop | akBottom);
    output->Place(edField, {8, 256, 125, 21}, akLeft | akBottom);
    output->Place(Named<QLabel>("Label2", "As table:", panel), {144, 8, 0, 0});
    output->Place(edTable, {143, 28, 218, 21});
    output->Place(Named<QLabel>("Label4", "Output:", panel), {144, 68, 0, 0});
    output->Place(edFile, {144, 88, 145, 21});
    output->Place(cmBrowse, {300, 88, 64, 25});
    output->Place(laDone, {144, 116, 0, 0});
    output->Place(rbOrigin, {143, 136, 197, 41});
    output->Place(cmGenerate, {144, 184, 141, 25});
    output->Place(lbTime, {144, 240, 0, 0});
    // Labels that size themselves to their text grow with it.
    laDone->setMinimumWidth(200);
    lbTime->setMinimumWidth(200);
    // Creates cmOptions and cbDialect, so it must run before the tab order below reads them;
    // before it they are still null.
    BuildScriptTarget(panel, *output);
    QWidget* order[] = {lbFields, edField,  edTable,  edFile,   cmBrowse,
                        rbOrigin, cmGenerate, cmOptions, cbDialect};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TMainForm::BuildBottomPanel(QWidget* panel) {
    QBoxLayout* column = Box(QBoxLayout::TopToBottom, panel);
    // A one-pixel margin keeps the contents inside the raised panel's border.
    column->setContentsMargins(1, 1, 1, 1);
    paSpeedBar = Panel("paSpeedBar", panel, true);
    paSpeedBar->setFixedHeight(33);
    // The grid and the navigator take ds_ by reference; it already exists because the constructor
    // creates it before BuildControls.
    dgGrid = Named<TDBGrid>("dgGrid", *ds_, panel);
    column->addWidget(paSpeedBar);
    column->addWidget(dgGrid, 1);

    auto* bar = new TAnchorLayout(paSpeedBar, {704, 33});
    nvNavigator = Named<TDBNavigator>("nvNavigator", *ds_, paSpeedBar);
    cmApplyUpdates = Named<QPushButton>("cmApplyUpdates", "Apply Updates", paSpeedBar);
    cmCancelUpdates = Named<QPushButton>("cmCancelUpdates", "Cancel Updates", paSpeedBar);
    chAutoPost = Named<QCheckBox>("chAutoPost", "&Auto post", paSpeedBar);
    // The update buttons start disabled.
    cmApplyUpdates->setEnabled(false);
    cmCancelUpdates->setEnabled(false);
    bar->Place(nvNavigator, {8, 4, 220, 25});
    bar->Place(cmApplyUpdates, {240, 4, 101, 25});
    bar->Place(cmCancelUpdates, {352, 4, 101, 25});
    bar->Place(chAutoPost, {472, 8, 97, 17});
    setTabOrder(nvNavigator, cmApplyUpdates);
    setTabOrder(cmApplyUpdates, cmCancelUpdates);
    setTabOrder(cmCancelUpdates, chAutoPost);
    // The grid follows the speed bar in the tab order.
    setTabOrder(paSpeedBar, dgGrid);
}

}  // namespace kestrow
