// Placeholder translation unit until the first theme source lands.
