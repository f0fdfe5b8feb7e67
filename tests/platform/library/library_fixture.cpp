// Test library: one exported C function.
extern "C" int fixture_answer() {
    return 42;
}
