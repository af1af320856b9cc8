"""Generators for the sample game installation, one module per file format."""
