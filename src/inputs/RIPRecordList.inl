// Members of CRIPRecordList (RIPJob.h).
#pragma once

#include <algorithm>
#include <new>
#include <utility>

// Shows the memory warning; its result (false) is the failed operation's.
namespace riplist_detail {
bool WarnMemoryExhausted();
}

template <class T>
CRIPRecordList<T>::CRIPRecordList(CRIPRecordList const& other)
{
    for (int i = 0; i < other.Count(); ++i) {
        T* copy = new T(*other.m_Items[i]);
        if (m_Items.Add(copy) < 0) {
            delete copy;
            throw std::bad_alloc();
        }
    }
}

template <class T>
CRIPRecordList<T>& CRIPRecordList<T>::operator=(CRIPRecordList const& other)
{
    if (this != &other) {
        CRIPRecordList copy(other);
        m_Items.SwapWith(copy.m_Items);
    }
    return *this;
}

template <class T>
T* CRIPRecordList<T>::At(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return m_Items[i];
}

template <class T>
bool CRIPRecordList<T>::Insert(int i, T const& item)
{
    if (i < 0 || i > Count())
        return false;
    try {
        return Insert(i, T(item));
    } catch (std::bad_alloc const&) {
        return riplist_detail::WarnMemoryExhausted();
    }
}

template <class T>
bool CRIPRecordList<T>::Insert(int i, T&& item)
{
    if (i < 0 || i > Count())
        return false;
    T* made = nullptr;
    try {
        made = new T(std::move(item));
    } catch (std::bad_alloc const&) {
        return riplist_detail::WarnMemoryExhausted();
    }
    if (m_Items.Insert(made, i) < 0) {
        delete made;
        return riplist_detail::WarnMemoryExhausted();
    }
    return true;
}

template <class T>
bool CRIPRecordList<T>::Remove(int i)
{
    if (i < 0 || i >= Count())
        return false;
    T* gone = nullptr;
    if (!m_Items.Remove(i, &gone))
        return riplist_detail::WarnMemoryExhausted();
    delete gone;
    return true;
}

template <class T>
template <class Less>
void CRIPRecordList<T>::StableSort(Less less)
{
    T** items = m_Items.GetArray();
    if (items == nullptr)
        return;
    std::stable_sort(items, items + Count(), [&](T const* a, T const* b) { return less(*a, *b); });
}
