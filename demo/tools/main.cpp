// qor_demo_assets <content folder> <working folder>: makes the demo game's whole working folder.
#include "DemoAssets.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <content folder> <working folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!QorDemo::GenerateAll(argv[1], argv[2], error)) {
        std::fprintf(stderr, "qor_demo_assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
