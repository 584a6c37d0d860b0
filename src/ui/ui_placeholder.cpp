// Placeholder translation unit until the first window source lands.
