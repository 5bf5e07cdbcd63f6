/*
 * Checks small typed readers that take a value out of a JSON object by key. They differ in what an
 * absent, null or mistyped value leads to: a fallback, an empty result or an exception. The
 * exception comes from a callable passed in by the caller, so each module can raise its own error
 * type. One constant object serves both tests.
 */
#include "app/core/json_read.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessaran::json {
namespace {

// A type of its own, so EXPECT_THROW shows that the reader threw what the callable made and not
// some error of the JSON library.
struct Mistyped : std::runtime_error {
    Mistyped() : std::runtime_error("mistyped") {}
};

// Returns the exception and does not throw it; the throw is left to the reader.
const auto fail = [] { return Mistyped(); };

const Json kObject = Json::parse(R"({"text":"a","empty":"","null":null,"number":2.5,
    "yes":true,"no":false,"list":[1],"object":{"k":1}})");

// Absent and null are "not present" alike for every reader but textUnlessMistyped, which
// takes null for a value of the wrong type.
TEST(JsonRead, TextReaders) {
    struct Case {
        const char* key;
        std::string textOr;
        std::optional<std::string> unlessMistyped;
        std::optional<std::string> optional;  // nothing also when the reader throws
        bool optionalThrows;
        bool requiredThrows;
    };
    // The key "absent" is missing from the object on purpose. Empty text counts as present, so it
    // gives "" and not the fallback, and the required reader accepts it.
    const std::vector<Case> cases = {
        {"text", "a", "a", "a", false, false},
        {"empty", "", "", "", false, false},
        {"absent", "fallback", "", std::nullopt, false, true},
        {"null", "fallback", std::nullopt, std::nullopt, false, true},
        {"number", "fallback", std::nullopt, std::nullopt, true, true},
        {"list", "fallback", std::nullopt, std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOr(kObject, c.key, "fallback"), c.textOr) << c.key;
        EXPECT_EQ(textUnlessMistyped(kObject, c.key), c.unlessMistyped) << c.key;
        if (c.optionalThrows) {
            EXPECT_THROW(optionalText(kObject, c.key, fail), Mistyped) << c.key;
        } else {
            EXPECT_EQ(optionalText(kObject, c.key, fail), c.optional) << c.key;
        }
        if (c.requiredThrows) {
            EXPECT_THROW(requiredText(kObject, c.key, fail), Mistyped) << c.key;
        } else {
            EXPECT_EQ(requiredText(kObject, c.key, fail), c.textOr) << c.key;
        }
    }
    // A value that is no object is treated like a missing key, and the fallback is "" when none is
    // given.
    EXPECT_EQ(textOr(Json::array(), "text"), "");
}

TEST(JsonRead, OtherTypes) {
    EXPECT_TRUE(isTrue(kObject, "yes"));
    // Nothing is converted to a truth value: the text "a" and the number 2.5 do not count as true.
    for (const char* key : {"no", "absent", "null", "text", "number"}) {
        EXPECT_FALSE(isTrue(kObject, key)) << key;
    }
    EXPECT_EQ(optionalBool(kObject, "no", fail), false);
    EXPECT_EQ(optionalBool(kObject, "null", fail), std::nullopt);
    EXPECT_THROW(optionalBool(kObject, "text", fail), Mistyped);

    EXPECT_EQ(optionalNumber(kObject, "number", fail), 2.5);
    EXPECT_EQ(optionalNumber(kObject, "absent", fail), std::nullopt);
    EXPECT_THROW(optionalNumber(kObject, "yes", fail), Mistyped);

    // Compares addresses: the reader points into the document and makes no copy, so the result is
    // valid only as long as the document is.
    EXPECT_EQ(optionalArray(kObject, "list", fail), &kObject["list"]);
    EXPECT_EQ(optionalArray(kObject, "null", fail), nullptr);
    EXPECT_THROW(optionalArray(kObject, "object", fail), Mistyped);
    // Returns a reference, as there is no "not present" result: an absent key throws just like a
    // wrong type.
    EXPECT_EQ(&requiredArray(kObject, "list", fail), &kObject["list"]);
    EXPECT_THROW(requiredArray(kObject, "absent", fail), Mistyped);
    EXPECT_THROW(requiredArray(kObject, "text", fail), Mistyped);

    EXPECT_EQ(optionalObject(kObject, "object", fail), &kObject["object"]);
    EXPECT_EQ(optionalObject(kObject, "absent", fail), nullptr);
    EXPECT_THROW(optionalObject(kObject, "list", fail), Mistyped);
}

}  // namespace
}  // namespace tessaran::json
