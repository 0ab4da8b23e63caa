// Host of the precompiled headers the test programs share.
