// Host of the precompiled wx header shared by every wx target.
