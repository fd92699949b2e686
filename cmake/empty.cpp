// Lets a module whose folder has no source yet still form a library.
