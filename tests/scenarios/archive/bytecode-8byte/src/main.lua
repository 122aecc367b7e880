-- Compiled by a 64-bit luac: its chunk carries an 8-byte size_t, a form the
-- engine never runs.
print("this line must never be printed")
