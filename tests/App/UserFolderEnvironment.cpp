// The Games these tests make read the per-user folder: the same private folder as the object tests use.
#include "Objects/UserFolderEnvironment.cpp"
