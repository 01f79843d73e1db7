// Anchor source for libraries built wholly from an internal static library.
