#pragma once

// The allocator handle every engine constructor takes and every string and
// array stores. Element memory itself comes from the heap; the handle only
// identifies the process-wide allocation context, acquired by the platform.
struct Qel_Allocator;

extern "C"
{
    // Adds one acquisition; the first one creates the process-wide record.
    Qel_Allocator* Qel_AllocatorCreate();
    // Drops one acquisition; the last one frees the record.
    void Qel_AllocatorRelease(Qel_Allocator* allocator);
    // The static process-wide record, always valid.
    Qel_Allocator* Qel_AllocatorSystem();
}
