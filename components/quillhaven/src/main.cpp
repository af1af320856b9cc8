#include "quillhaven/shell/app.hpp"

int main() { return quillhaven::run_app(); }
