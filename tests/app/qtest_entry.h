// The entry of one window test in the shared runner (app_tests_main.cpp): in place of QTEST_MAIN,
//
//   KESTROW_QTEST_MAIN(widgets_test, kestrow::WidgetsTest)
//
// defines what QTEST_MAIN's main() does for the class, as the function the runner calls for
// `kestrow_app_tests widgets_test [QtTest arguments]`. A test file that runs more than one class
// writes the function itself, under KESTROW_QTEST_ENTRY(name).
#pragma once

#include <QApplication>
#include <QTest>

#define KESTROW_QTEST_ENTRY(name) int kestrow_qtest_##name(int argc, char** argv)

#define KESTROW_QTEST_MAIN(name, TestObject)                              \
    KESTROW_QTEST_ENTRY(name) {                                           \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        QTEST_MAIN_SETUP()                                                \
        TestObject tc;                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return QTest::qExec(&tc, argc, argv);                             \
    }
