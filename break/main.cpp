// tromlex-break: recovers the key of a message enciphered on a rotor machine
// from its ciphertext, with or without a crib.
#include "break/cli.h"

int main(int argc, char** argv) { return tromlex::breaking::BreakMain(argc, argv); }
