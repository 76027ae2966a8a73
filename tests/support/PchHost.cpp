// The program that owns the test programs' precompiled headers (see
// tests/CMakeLists.txt); it runs nothing.
int main() { return 0; }
