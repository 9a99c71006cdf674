#pragma once
// The blocks handed out by operator new in this program and not yet given
// back, in every thread. The game's own code allocates through it, so a
// block it forgets shows here as a count that climbs, whatever the allocator
// does with the bytes.

long long liveAllocations();
