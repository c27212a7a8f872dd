namespace callers {}
