// kestrow-appserver: the reference application server of Kestrow.
#include "appserver/app_main.h"
#include "generate/program_exit.h"

int main(int argc, char** argv) {
    return kestrow::RunProgram("kestrow-appserver",
                               [&] { return kestrow::appserver::AppServerMain(argc, argv); });
}
