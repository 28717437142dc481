// The source of the precompiled header that the programs' own sources share; it holds nothing.
