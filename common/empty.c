/* Placeholder translation unit: the shared libraries are built from their internal archives. */
