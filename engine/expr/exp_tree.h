#pragma once

// Routines on whole expression trees: the one-line text form used in plans and sub-query texts, deep
// copy, structural comparison, freeing, and searches and tests on tokens. They keep no state; call
// them on trees the calling thread owns.

#include "engine/expr/exp_token.h"

#include <memory>
#include <string>

namespace qorvan {

// The text form of a tree ("a = 5", "x IN (1 , 2)", "CAST(x,VARCHAR(20))"); empty for nullptr.
std::string ExpTokensAsString(const TExpToken* tree);

// A deep copy made with TExpToken::Copy on every token (so Line, Column, ParamExpToken and
// FunctionDefinition are not carried); empty argument entries stay empty. The copy's parent links
// point within the copy, its root has none. nullptr gives nullptr.
std::unique_ptr<TExpToken> CopyExpTokens(const TExpToken* tree);

// True when both trees are absent, or both have the same shape and every pair of tokens is equal by
// TExpToken::Compare (an empty argument entry matches only an empty entry).
bool CompareExpTokens(const TExpToken* a, const TExpToken* b);

// Frees a whole tree and clears the reference; an empty reference is left alone.
void FreeExpTokens(std::unique_ptr<TExpToken>& tree);

// The first column token met walking unary operands, binary and compare operands (left first), and
// the arguments of extended binary and function tokens in order; nullptr when there is none.
TExpToken* FindFieldExpToken(TExpToken* tree);

// The operand that stands last in the source text, for the position of messages: unary tokens answer
// for their operand; binary and compare tokens take the later of their two operands' answers.
const TExpToken* FindLastExpToken(const TExpToken* tree);

// An etFUNC UPPER or LOWER.
bool IsCaseConversionExpToken(const TExpToken* token);
// An etFUNC UPPER or LOWER with exactly one argument, which is a column.
bool IsCaseConversionOfFieldExpToken(const TExpToken* token);
// An etFUNC TEXTSEARCH.
bool IsTextSearchExpToken(const TExpToken* token);

} // namespace qorvan
