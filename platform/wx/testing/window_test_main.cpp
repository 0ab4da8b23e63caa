// main() of window-test binaries whose cases run on a thread of their own beside the event loop.
#include "platform/wx/testing/window_test.h"

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
