// kestrow: the window over the user's aliases.
#include <QApplication>

#include "app/error_display.h"
#include "app/main_form.h"
#include "generate/program_exit.h"
#include "sources/engine/aliases.h"
#include "sources/engine/session.h"
#include "sources/remote/class_registry.h"

namespace {

int RunWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(kestrow::ApplicationTitle(QApplication::applicationFilePath()));
    // The desktop matches the window with its installed entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrow"));
    kestrow::UseWindowFont();

    // Aliases that cannot be read leave the list empty; the window comes up all the same and
    // shows why.
    std::vector<kestrow::TAlias> aliases;
    std::string failure;
    try {
        aliases = kestrow::LoadUserAliases(kestrow::TUserPaths::FromEnvironment());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    kestrow::TSession session(std::move(aliases));
    kestrow::TMainForm form(session, kestrow::TClassRegistry::FromEnvironment());
    form.SetAliasFailure(failure);
    form.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    return kestrow::RunProgram("kestrow", [&] { return RunWindow(argc, argv); });
}
