// inflate_tables.cpp: placeholder.
