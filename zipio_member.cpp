// zipio_member.cpp: placeholder.
