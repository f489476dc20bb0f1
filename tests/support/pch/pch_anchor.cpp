// The object the tests' precompiled headers are compiled beside.
