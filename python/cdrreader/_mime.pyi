# Written by setup.py when the package is built.
MIME_TYPES: tuple[str, ...]
