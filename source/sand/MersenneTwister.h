#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veldrin
{

/** The 32-bit Mersenne Twister: the same output sequence as std::mt19937 from the same seed, but
    with its state in 32-bit words, twisted a whole block at a time and tempered in bulk, so that a
    run of outputs costs little more than a copy. A UniformRandomBitGenerator. */
class MersenneTwister
{
public:
    using result_type = uint32_t;
    static constexpr size_t stateSize = 624;
    static constexpr result_type default_seed = 5489u;

    MersenneTwister() : MersenneTwister (default_seed) {}
    explicit MersenneTwister (result_type value) { seed (value); }

    void seed (result_type value);

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }

    result_type operator()()
    {
        if (next == stateSize)
            refill();
        return tempered[next++];
    }

    /** The next `count` outputs, in order. */
    void fill (result_type* out, size_t count);

    void discard (unsigned long long count);

    friend bool operator== (const MersenneTwister& a, const MersenneTwister& b)
    {
        return a.next == b.next && a.state == b.state;
    }
    friend bool operator!= (const MersenneTwister& a, const MersenneTwister& b) { return ! (a == b); }

private:
    void refill();

    std::array<result_type, stateSize> state {};
    std::array<result_type, stateSize> tempered {};          // the outputs of the current block
    size_t next = stateSize;
};

} // namespace veldrin
