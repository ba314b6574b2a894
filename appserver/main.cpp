// kestrow-appserver: the reference application server of Kestrow.
#include "appserver/app_main.h"

int main(int argc, char** argv) {
    return kestrow::appserver::AppServerMain(argc, argv);
}
