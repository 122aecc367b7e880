-- Digests and HMACs against published test vectors, in both output forms,
-- and the library's answers to bad arguments.
local crypto = require "crypto"

local function hex(s)
    return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local digests = {
    {"md4", crypto.md4, "abc"},
    {"md4", crypto.md4, "message digest"},
    {"md5", crypto.md5, ""},
    {"md5", crypto.md5, "abc"},
    {"sha1", crypto.sha1, "abc"},
    {"sha224", crypto.sha224, "abc"},
    {"sha256", crypto.sha256, "abc"},
    {"sha256", crypto.sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"},
    {"sha384", crypto.sha384, "abc"},
    {"sha512", crypto.sha512, "abc"},
}
for _, case in ipairs(digests) do
    local text = crypto.digest(case[2], case[3])
    local raw = crypto.digest(case[2], case[3], true)
    print(case[1], text, #raw * 2 == #text and hex(raw) == text)
end

-- Embedded zero bytes are part of the message.
print("zeros", crypto.digest(crypto.sha1, "a\0b") ~= crypto.digest(crypto.sha1, "a"),
      crypto.digest(crypto.md5, "a\0b"))
-- Numbers are taken as their text.
print("number", crypto.digest(crypto.md5, 123) == crypto.digest(crypto.md5, "123"))

local key1 = string.rep("\11", 20)
local key6 = string.rep("\170", 131)
local hmacs = {
    {"hmac-md5", crypto.md5, "what do ya want for nothing?", "Jefe"},
    {"hmac-sha1", crypto.sha1, "what do ya want for nothing?", "Jefe"},
    {"hmac-sha224", crypto.sha224, "Hi There", key1},
    {"hmac-sha256", crypto.sha256, "Hi There", key1},
    {"hmac-sha384", crypto.sha384, "Hi There", key1},
    {"hmac-sha512", crypto.sha512, "Hi There", key1},
    {"hmac-sha256", crypto.sha256, "what do ya want for nothing?", "Jefe"},
    {"hmac-sha256", crypto.sha256, "Test Using Larger Than Block-Size Key - Hash Key First", key6},
}
for _, case in ipairs(hmacs) do
    local text = crypto.hmac(case[2], case[3], case[4])
    local raw = crypto.hmac(case[2], case[3], case[4], true)
    print(case[1], text, hex(raw) == text)
end

-- Unknown algorithms log and give nothing; MD4 has an HMAC too.
print("unknown", select("#", crypto.digest("md5", "abc")))
print("unknown", select("#", crypto.hmac(nil, "abc", "k")))
print("md4 hmac", crypto.hmac(crypto.md4, "what do ya want for nothing?", "Jefe"))
print(pcall(function() return crypto.digest(crypto.md5) end))
print(pcall(function() return crypto.hmac(crypto.sha1, "data", {}) end))
print(pcall(function() return crypto.digest(crypto.sha1, true) end))
