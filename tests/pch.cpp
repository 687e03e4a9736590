// The precompiled headers of the test suites are built with this empty unit.
