// main() of the page test binaries: folders of their own for the program, then the tests beside the event loop.
#include "orvanta/app/tests/module_window.h"

int main(int argc, char** argv)
{
    return corv::test::RunModuleWindowTests(argc, argv);
}
