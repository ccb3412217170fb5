// NestingLevel: raises a depth counter for the life of a scope, so that the parsers can
// refuse data that would nest deeper than they allow.
#pragma once

namespace quorvane {

class NestingLevel {
public:
    explicit NestingLevel(int& counter) : counter_(counter) { ++counter_; }
    ~NestingLevel() { --counter_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& counter_;
};

}  // namespace quorvane
