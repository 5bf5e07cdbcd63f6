/*
 * Checks the hashing, encryption, Base64 and text helpers against known answers, through round
 * trips and with input they must refuse. Known digests and ciphertexts are written as hex, so code
 * that merely agreed with itself would still fail. Refusal by the decoders and by the
 * authenticated open shows as a result that tests false, not as an exception. The tests share no
 * state and can run in any order.
 */
#include "app/core/crypto.hpp"
#include "app/core/base64.hpp"
#include "app/core/text.hpp"

#include <gtest/gtest.h>

namespace tessaran {
namespace {

std::string fromHex(std::string_view hex) {
    std::string out;
    // Takes two digits per byte, so "4a6f" gives "Jo". A lone digit at the end is ignored: "4a6"
    // gives one byte.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

crypto::Bytes bytesFromHex(std::string_view hex) {
    const auto text = fromHex(hex);
    return crypto::Bytes(text.begin(), text.end());
}

struct HmacCase {
    std::string key;
    std::string message;
    std::string expected;
};

// RFC 4231 test cases 1, 2, 3, 6 and 7.
TEST(Crypto, HmacSha256MatchesRfc4231) {
    // SHA-256 works on 64-byte blocks, and HMAC hashes a longer key first. The 131-byte keys take
    // that path, and the last case also has a message longer than one block.
    const std::vector<HmacCase> cases = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The "
         "key needs to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::hmacSha256Hex(c.key, c.message), c.expected) << c.message;
    }
}

TEST(Crypto, Sha256OfAbc) {
    EXPECT_EQ(crypto::toHex(crypto::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Any split of the input gives the one-shot digest, and finish starts the next input afresh.
TEST(Crypto, IncrementalSha256MatchesOneShot) {
    std::string input;
    for (int i = 0; i < 1000; ++i) {
        // The cast keeps the low eight bits. As 7 is odd, 256 steps in a row produce every byte
        // value once, so zero and high bytes are both covered.
        input.push_back(static_cast<char>(i * 7 + 3));
    }
    const auto whole = crypto::sha256(input);
    // 63, 64 and 65 end just before, on and just after a 64-byte block; 1 fills blocks byte by
    // byte, 999 leaves a single last byte and 1000 is the whole input.
    const std::vector<std::size_t> pieceSizes = {1, 63, 64, 65, 999, 1000};
    crypto::Sha256 hash;
    for (const std::size_t piece : pieceSizes) {
        SCOPED_TRACE(piece);
        for (std::size_t at = 0; at < input.size(); at += piece) {
            // substr shortens the last piece to what is left: with 63, fifteen full pieces cover
            // 945 bytes and the sixteenth holds 55.
            hash.update(std::string_view(input).substr(at, piece));
        }
        EXPECT_EQ(hash.finish(), whole);
    }
    hash.update("abc");
    EXPECT_EQ(crypto::toHex(hash.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Nothing was added since the last finish, so this must be the digest of empty input; any
    // leftover of "abc" would change it.
    EXPECT_EQ(crypto::toHex(hash.finish()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// GCM specification test cases 14 and 16 (AES-256).
TEST(Crypto, AesGcmMatchesPublishedVectors) {
    crypto::Digest zeroKey{};
    const auto zeroNonce = crypto::Bytes(12, 0);
    // The result is the ciphertext followed by the 16-byte tag, so 16 bytes of input give 32
    // bytes, or 64 hex digits.
    const auto sealed = crypto::aesGcmSeal(zeroKey, zeroNonce, std::string(16, '\0'));
    EXPECT_EQ(crypto::toHex(sealed),
              "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

    crypto::Digest key{};
    const auto keyBytes =
        bytesFromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    // The 64 hex digits give 32 bytes, which fill the fixed-size key exactly.
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    const auto nonce = bytesFromHex("cafebabefacedbaddecaf888");
    const auto plaintext = fromHex(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449"
        "a6b525b16aedf5aa0de657"
        "ba637b39");
    const auto aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    // The additional data is authenticated but not part of the output: 60 bytes of plaintext give
    // 76, text and tag. Whoever opens it has to supply the same data again.
    const auto sealedWithAad = crypto::aesGcmSeal(key, nonce, plaintext, aad);
    EXPECT_EQ(crypto::toHex(sealedWithAad),
              "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b0"
              "8b1056828838c5f61e63"
              "93ba7a0abcc9f662"
              "76fc6ece0f4e1768cddf8853bb2d551b");
    EXPECT_EQ(crypto::aesGcmOpen(key, nonce, sealedWithAad, aad), plaintext);
}

TEST(Crypto, AesGcmRefusesTamperedInput) {
    crypto::Digest key{};
    key[0] = 7;
    const auto nonce = crypto::randomBytes(12);
    auto sealed = crypto::aesGcmSeal(key, nonce, "pairing secret");
    // Shows first that the untouched text opens, so the refusals below can only come from what
    // each one changes.
    ASSERT_EQ(crypto::aesGcmOpen(key, nonce, sealed), "pairing secret");

    auto flipped = sealed;
    // One flipped bit in the ciphertext, since the tag sits at the end.
    flipped[0] ^= 1;
    EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, flipped));
    auto otherKey = key;
    otherKey[1] = 1;
    EXPECT_FALSE(crypto::aesGcmOpen(otherKey, nonce, sealed));
    // Shorter than the 16-byte tag alone, so there is no ciphertext length to work out;
    // subtracting the tag size from 15 would wrap around.
    EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, crypto::Bytes(15, 0)));
}

TEST(Crypto, ConstantTimeEqualsComparesWholeTexts) {
    EXPECT_TRUE(crypto::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(crypto::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(crypto::constantTimeEquals("abc", "ab"));
    EXPECT_FALSE(crypto::constantTimeEquals("abc", "ABC"));
    EXPECT_TRUE(crypto::constantTimeEquals("", ""));
}

TEST(Crypto, RandomBytesDiffer) {
    EXPECT_EQ(crypto::randomBytes(32).size(), 32u);
    // Two honest 16-byte draws match with a chance of 1 in 2^128, so a failure here means the
    // generator repeats itself.
    EXPECT_NE(crypto::randomBytes(16), crypto::randomBytes(16));
}

TEST(Base64, RoundTripsAndPadsUrlText) {
    // Lengths 0 to 6 go through every remainder of three, and so through no, two and one padding
    // characters. The last input encodes to //79 in the standard alphabet and __79 in the URL one.
    for (const std::string bytes :
         {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\xfd"}) {
        EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes);
        EXPECT_EQ(base64::decodeUrlPadded(base64::encodeUrl(bytes)), bytes);
    }
    EXPECT_EQ(base64::encode("foobar"), "Zm9vYmFy");
    // encodeUrl swaps the two special characters but keeps the padding.
    EXPECT_EQ(base64::encodeUrl("\xfb\xff"), "-_8=");
    // Unpadded URL text is padded before decoding.
    EXPECT_EQ(base64::decodeUrlPadded("aGk"), "hi");
    EXPECT_EQ(base64::decodeUrlPadded("-_8"), "\xfb\xff");
}

TEST(Base64, RefusesMalformedText) {
    // A single character cannot carry a byte, + and / belong to the other alphabet, and padding
    // may stand only at the end and only as long as the group needs.
    for (const std::string bad : {"a", "ab+/", "a=bc", "ab=c", "@@@@", "aGk==="}) {
        EXPECT_FALSE(base64::decodeUrlPadded(bad)) << bad;
    }
    EXPECT_FALSE(base64::decode("Zm9v-_"));
}

TEST(Base64, UrlTextHasTheExactLengthAndAlphabet) {
    EXPECT_TRUE(base64::isUrlText("AZaz09-_", 8));
    EXPECT_FALSE(base64::isUrlText("AZaz09-_", 9));
    EXPECT_FALSE(base64::isUrlText("AZaz09+/", 8));
    // Padding is refused here although encodeUrl produces it, so this check suits only unpadded
    // text.
    EXPECT_FALSE(base64::isUrlText("AZaz09-=", 8));
}

TEST(Text, Utf8ValidationAndLength) {
    EXPECT_TRUE(text::isValidUtf8("plain"));
    EXPECT_TRUE(text::isValidUtf8("\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_FALSE(text::isValidUtf8("\xc3"));
    EXPECT_FALSE(text::isValidUtf8("\xed\xa0\x80"));  // a lone surrogate
    EXPECT_FALSE(text::isValidUtf8("\xc0\xaf"));      // an overlong form
    EXPECT_EQ(text::utf16Length("\xc3\xa9"), 1u);
    // This character lies above U+FFFF and takes a surrogate pair, hence 2; the accented letter
    // before it is two bytes in UTF-8 but one unit in UTF-16.
    EXPECT_EQ(text::utf16Length("\xf0\x9f\x98\x80"), 2u);
    // The no-break space, bytes C2 A0, is trimmed as a whole character, while the space between
    // the letters stays.
    EXPECT_EQ(text::trim(" \t\xc2\xa0 a b \r\n"), "a b");
}

TEST(Text, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    // Valid text passes unchanged, and in these cases each rejected byte gets its own replacement,
    // so three bad bytes give three. The last case passes explicit lengths because a zero byte
    // would otherwise end the literal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain \xc3\xa9\xf0\x9f\x98\x80", "plain \xc3\xa9\xf0\x9f\x98\x80"},
        {"a\xff", "a" + fffd},
        {"\xc3", fffd},                        // cut short
        {"\xed\xa0\x80", fffd + fffd + fffd},  // a lone surrogate
        {"\xc0\xafz", fffd + fffd + "z"},      // an overlong form
        {std::string("\0\xfe", 2), std::string("\0", 1) + fffd},
    };
    for (const auto& [given, expected] : cases) {
        const auto fixed = text::withValidUtf8(given);
        EXPECT_EQ(fixed, expected) << given;
        EXPECT_TRUE(text::isValidUtf8(fixed));
    }
}

}  // namespace
}  // namespace tessaran
