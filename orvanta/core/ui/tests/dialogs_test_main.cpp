// The dialog tests run on a thread of their own while the application's event loop runs the dialogs' modal
// loops, as the program's windows run them.
#include "platform/wx/testing/window_test.h"

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
