// Growable arrays of plain elements (CBKWArray) and owning lists of objects
// (CBKWList). Every list of the system is one of these or a class derived from
// them that adds only a name.
//
// The capacity of the block is never stored: it follows from the count. The
// block always holds at least the count rounded up to a multiple of the growth
// step (50), so an insertion knows the block is full exactly when the count is
// a multiple of the step, and a removal gives memory back exactly when the new
// count becomes one. Any operation that needs a new block allocates it before it
// touches the array: when memory runs out it reports failure (false, -1, null)
// and the array keeps its old block, count and elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <cstring>
#include <type_traits>

// Raw blocks for the containers and for duplicated strings. Null when memory
// runs out (or when the test hook below refuses); never throws.
void* BKWAllocateBlock(std::size_t bytes);
void BKWFreeBlock(void* block);

// Test hook: called with the byte size of every request before the allocation
// is tried; returning false makes that allocation fail. Null removes the hook.
// Returns the hook that was installed before.
using BKWAllocationHook = bool (*)(std::size_t bytes);
BKWAllocationHook SetBKWAllocationHook(BKWAllocationHook hook);

template <class T>
class CBKWArray
{
    // Elements are moved and copied byte for byte and never constructed or
    // destroyed, so only plain element types are allowed.
    static_assert(std::is_trivially_copyable_v<T>, "CBKWArray holds trivially copyable elements only");
    static_assert(alignof(T) <= alignof(std::max_align_t), "CBKWArray elements must fit malloc alignment");

public:
    CBKWArray() = default;
    CBKWArray(CBKWArray const&) = delete;
    CBKWArray& operator=(CBKWArray const&) = delete;
    // Virtual so that an owning list of arrays, or a named list deleted through
    // its base, is torn down completely.
    virtual ~CBKWArray() { RemoveAll(); }

    int GetCount() const { return fCount; }
    T* GetArray() const { return fArray; }

    T& operator[](int i) { return fArray[i]; }
    T const& operator[](int i) const { return fArray[i]; }
    T Get(int i) const { return fArray[i]; }

    bool Get(int i, T& out) const
    {
        if (i < 0 || i > fCount - 1)
            return false;
        out = fArray[i];
        return true;
    }

    bool Set(T value, int i, T* old = nullptr)
    {
        if (i < 0 || i > fCount - 1)
            return false;
        if (old != nullptr)
            *old = fArray[i];
        fArray[i] = value;
        return true;
    }

    int Insert(T value, int i)
    {
        if (i < 0 || i > fCount)
            return -1;
        if (fCount % fGrowBy != 0) {
            if (i < fCount)
                std::memmove(fArray + i + 1, fArray + i, sizeof(T) * (fCount - i));
            fArray[i] = value;
            ++fCount;
            return i;
        }
        T* block = NewBlock(static_cast<long long>(fCount) + fGrowBy);
        if (block == nullptr)
            return -1;
        CopyElements(block, fArray, i);
        block[i] = value;
        CopyElements(block + i + 1, fArray + i, fCount - i);
        BKWFreeBlock(fArray);
        fArray = block;
        ++fCount;
        return i;
    }

    int Add(T value) { return Insert(value, fCount); }

    bool Remove(int i, T* out = nullptr)
    {
        if (i < 0 || i > fCount - 1)
            return false;
        if ((fCount - 1) % fGrowBy != 0) {
            if (out != nullptr)
                *out = fArray[i];
            std::memmove(fArray + i, fArray + i + 1, sizeof(T) * (fCount - 1 - i));
            --fCount;
            return true;
        }
        // The new count is a multiple of the step: shrink to exactly that size.
        // The last element leaving needs no block at all.
        int keep = (fCount / fGrowBy) * fGrowBy;
        T* block = nullptr;
        if (keep > 0) {
            block = NewBlock(keep);
            if (block == nullptr)
                return false;
        }
        CopyElements(block, fArray, i);
        if (out != nullptr)
            *out = fArray[i];
        CopyElements(block + i, fArray + i + 1, fCount - 1 - i);
        BKWFreeBlock(fArray);
        fArray = block;
        --fCount;
        return true;
    }

    void RemoveAll()
    {
        BKWFreeBlock(fArray);
        fArray = nullptr;
        fCount = 0;
    }

    // Makes the array n elements long in a fresh block (n = 0 still gets a block
    // of one step). With keep, the first min(count, n) elements survive; slots
    // beyond the old count are left uninitialised.
    bool SetSize(int n, bool keep)
    {
        if (n < 0)
            return false;
        return Replace(n, fArray, keep ? (fCount < n ? fCount : n) : 0, nullptr, 0);
    }

    bool Copy(T const* src, int n)
    {
        if (n < 0 || (n > 0 && src == nullptr))
            return false;
        return Replace(n, src, n, nullptr, 0);
    }

    bool Copy(CBKWArray<T> const& other, int first, int n)
    {
        if (first < 0 || n < 0 || first >= other.fCount || other.fCount - first < n)
            return false;
        return Copy(other.fArray + first, n);
    }

    bool Append(T const* src, int n)
    {
        if (n < 0 || (n > 0 && src == nullptr) || n > kMaxCount - fCount)
            return false;
        return Replace(fCount + n, fArray, fCount, src, n);
    }

    int IndexOf(T value, int start = 0, bool wrap = false) const
    {
        if (start < 0 || start >= fCount)
            start = 0;
        for (int i = start; i < fCount; ++i)
            if (Equal(fArray[i], value))
                return i;
        if (wrap && start > 0)
            for (int i = 0; i < start; ++i)
                if (Equal(fArray[i], value))
                    return i;
        return -1;
    }

    bool Swap(int i, int j)
    {
        if (i < 0 || i > fCount - 1 || j < 0 || j > fCount - 1)
            return false;
        T t = fArray[i];
        fArray[i] = fArray[j];
        fArray[j] = t;
        return true;
    }

    virtual void ReleaseAllMemory() { RemoveAll(); }

protected:
    static constexpr int kGrowBy = 50;
    // Largest count whose rounded-up block size still fits an int.
    static constexpr int kMaxCount = 0x7FFFFFFF - kGrowBy;

    static T* NewBlock(long long elements)
    {
        if (elements <= 0 || elements > kMaxCount + static_cast<long long>(kGrowBy))
            return nullptr;
        unsigned long long bytes = static_cast<unsigned long long>(elements) * sizeof(T);
        if (bytes / sizeof(T) != static_cast<unsigned long long>(elements) || bytes > SIZE_MAX)
            return nullptr;
        return static_cast<T*>(BKWAllocateBlock(static_cast<std::size_t>(bytes)));
    }

    static void CopyElements(T* dst, T const* src, int n)
    {
        if (n > 0)
            std::memcpy(dst, src, sizeof(T) * n);
    }

    // Integers, pointers and records with their own equality compare with it;
    // other plain records compare byte for byte.
    static bool Equal(T const& a, T const& b)
    {
        if constexpr (requires { { a == b } -> std::convertible_to<bool>; })
            return a == b;
        else
            return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    int fGrowBy = kGrowBy;
    T* fArray = nullptr;
    int fCount = 0;

private:
    // Makes the array n elements long in a new block of n rounded up past a
    // step, holding headCount elements from head and then tailCount from tail.
    // Both are copied before the old block goes, so they may point into it.
    bool Replace(int n, T const* head, int headCount, T const* tail, int tailCount)
    {
        T* block = NewBlock(static_cast<long long>(n) + fGrowBy - (n % fGrowBy));
        if (block == nullptr)
            return false;
        CopyElements(block, head, headCount);
        CopyElements(block + headCount, tail, tailCount);
        BKWFreeBlock(fArray);
        fArray = block;
        fCount = n;
        return true;
    }
};

// An array of pointers that owns what they point to: Delete, DeleteAll,
// ReleaseAllMemory and destruction delete the elements, while Remove(int)
// hands one back to the caller.
template <class P>
class CBKWList : public CBKWArray<P>
{
    static_assert(std::is_pointer_v<P>, "CBKWList holds pointers to the objects it owns");
    using Base = CBKWArray<P>;

public:
    CBKWList() = default;
    ~CBKWList() override { DeleteAll(); }

    // The array's form, with the element handed out (ownership goes with it).
    bool Remove(int i, P* out) { return Base::Remove(i, out); }

    // Takes element i out and gives it to the caller; null when i is out of
    // range, when memory fails, or when the slot held null.
    P Remove(int i)
    {
        P out = nullptr;
        if (!Base::Remove(i, &out))
            return nullptr;
        return out;
    }

    bool Delete(int i)
    {
        P p = Remove(i);
        if (p == nullptr)
            return false;
        delete p;
        return true;
    }

    void DeleteAll()
    {
        DeleteElements();
        Base::RemoveAll();
    }

    void ReleaseAllMemory() override { DeleteAll(); }

private:
    void DeleteElements()
    {
        for (int i = 0; i < this->fCount; ++i) {
            P p = this->fArray[i];
            // Cleared first so a destructor that looks back at the list never
            // finds a dangling pointer.
            this->fArray[i] = nullptr;
            delete p;
        }
    }
};
