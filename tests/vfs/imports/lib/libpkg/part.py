P = "libpkg.part"
