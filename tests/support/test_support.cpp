// Keeps the support library non-empty while its pieces are added.
