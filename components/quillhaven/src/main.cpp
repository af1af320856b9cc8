#include "quillhaven/app.hpp"

int main() { return quillhaven::run_app(); }
