// Object lists kept in order by a comparison: the container of the glyph caches. An owning list
// frees its items when they are removed, replaced or the list is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel {

// A list of object references, optionally owning them.
template <class T>
class TObjectList {
 public:
  explicit TObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
  virtual ~TObjectList() { Clear(); }
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  T* Items(int32_t index) const { return FItems[static_cast<size_t>(index)]; }
  bool GetOwnsObjects() const { return FOwnsObjects; }

  virtual int32_t Add(T* item) {
    FItems.push_back(item);
    return Count() - 1;
  }
  void Insert(int32_t index, T* item) { FItems.insert(FItems.begin() + index, item); }
  // Removes the item at index, freeing it when the list owns its items.
  void Delete(int32_t index) {
    T* item = FItems[static_cast<size_t>(index)];
    FItems.erase(FItems.begin() + index);
    if (FOwnsObjects) delete item;
  }
  // Removes the item at index without freeing it.
  T* Extract(int32_t index) {
    T* item = FItems[static_cast<size_t>(index)];
    FItems.erase(FItems.begin() + index);
    return item;
  }
  int32_t IndexOf(const T* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == item) return static_cast<int32_t>(i);
    return -1;
  }
  void Clear() {
    std::vector<T*> items;
    items.swap(FItems);
    if (FOwnsObjects)
      for (T* item : items) delete item;
  }

 protected:
  std::vector<T*> FItems;
  bool FOwnsObjects;
};

template <class T>
class TCustomObjectList : public TObjectList<T> {
 public:
  using TObjectList<T>::TObjectList;
  // An insert at the end, whatever the list's order.
  void Append(T* item) { this->FItems.push_back(item); }
};

template <class T>
class TCustomSortedList : public TCustomObjectList<T> {
 public:
  explicit TCustomSortedList(bool ownsObjects = true) : TCustomObjectList<T>(ownsObjects) {}

  bool GetSorted() const { return FSorted; }
  // Switching it on sorts the list.
  void SetSorted(bool value) {
    if (value == FSorted) return;
    if (value)
      Sort();
    else
      FSorted = false;
  }

  // -1, 0 or 1. The default compares the two references as integers.
  virtual int32_t DoCompare(const T* item1, const T* item2) const {
    const auto a = reinterpret_cast<uintptr_t>(item1);
    const auto b = reinterpret_cast<uintptr_t>(item2);
    return a < b ? -1 : (a > b ? 1 : 0);
  }

  // Sorted: inserts at the search position (before an equal item); else appends.
  int32_t Add(T* item) override {
    if (!FSorted) return TCustomObjectList<T>::Add(item);
    int32_t index = 0;
    Find(item, index);
    this->Insert(index, item);
    return index;
  }

  // An equal item raises "Adding non-unique object to list is not allowed" when raiseError, else
  // is replaced (and freed when owned); otherwise item is inserted.
  virtual int32_t AddUnique(T* item, bool raiseError) {
    int32_t index = 0;
    if (FSorted ? Find(item, index) : FindEqual(item, index)) {
      if (raiseError) throw rtl::EListError("Adding non-unique object to list is not allowed");
      T* old = this->FItems[static_cast<size_t>(index)];
      this->FItems[static_cast<size_t>(index)] = item;
      if (this->FOwnsObjects && old != item) delete old;
      return index;
    }
    if (FSorted) {
      this->Insert(index, item);
      return index;
    }
    return TCustomObjectList<T>::Add(item);
  }

  // Sorted: binary search; when absent, index is the insertion point. Unsorted: the reference
  // itself, else index = Count.
  virtual bool Find(const T* item, int32_t& index) const {
    if (!FSorted) {
      index = this->IndexOf(item);
      if (index >= 0) return true;
      index = this->Count();
      return false;
    }
    int32_t lo = 0;
    int32_t hi = this->Count();
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const int32_t c = DoCompare(this->FItems[static_cast<size_t>(mid)], item);
      if (c < 0) {
        lo = mid + 1;
      } else if (c > 0) {
        hi = mid;
      } else {
        index = mid;
        return true;
      }
    }
    index = lo;
    return false;
  }

  // The first index and the number of items equal to item (0 when none). "List must be sorted"
  // on an unsorted list.
  virtual void FindMultiple(const T* item, int32_t& index, int32_t& count) const {
    if (!FSorted) throw rtl::EListError("List must be sorted");
    count = 0;
    if (!Find(item, index)) return;
    while (index > 0 && DoCompare(this->FItems[static_cast<size_t>(index - 1)], item) == 0) --index;
    int32_t last = index;
    while (last < this->Count() && DoCompare(this->FItems[static_cast<size_t>(last)], item) == 0) ++last;
    count = last - index;
  }

  // Quicksort on the middle element of each range; leaves Sorted true.
  virtual void Sort() {
    if (this->Count() > 1) QuickSort(0, this->Count() - 1);
    FSorted = true;
  }

 private:
  bool FindEqual(const T* item, int32_t& index) const {
    for (int32_t i = 0; i < this->Count(); ++i)
      if (DoCompare(this->FItems[static_cast<size_t>(i)], item) == 0) {
        index = i;
        return true;
      }
    index = this->Count();
    return false;
  }

  void QuickSort(int32_t l, int32_t r) {
    auto& items = this->FItems;
    while (l < r) {
      int32_t i = l;
      int32_t j = r;
      int32_t p = (l + r) / 2;
      do {
        while (DoCompare(items[static_cast<size_t>(i)], items[static_cast<size_t>(p)]) < 0) ++i;
        while (DoCompare(items[static_cast<size_t>(j)], items[static_cast<size_t>(p)]) > 0) --j;
        if (i <= j) {
          if (i != j) std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
          // The pivot's index follows it when the pivot itself moved.
          if (p == i)
            p = j;
          else if (p == j)
            p = i;
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) QuickSort(l, j);
      l = i;
    }
  }

  bool FSorted = true;
};

// A sorted list whose comparison is an event, a plain function or the reference comparison.
template <class T>
class TSortedList : public TCustomSortedList<T> {
 public:
  using TItemCompareEvent = std::function<int32_t(const T* item1, const T* item2, void* info)>;
  using TItemCompareMethod = int32_t (*)(const T* item1, const T* item2, void* info);

  explicit TSortedList(bool ownsObjects = true) : TCustomSortedList<T>(ownsObjects) {}

  void* GetCompareInfo() const { return FCompareInfo; }
  void SetCompareInfo(void* value) { FCompareInfo = value; }
  const TItemCompareEvent& GetOnCompare() const { return FOnCompare; }
  void SetOnCompare(TItemCompareEvent value) { FOnCompare = std::move(value); }
  TItemCompareMethod GetCompareMethod() const { return FCompareMethod; }
  void SetCompareMethod(TItemCompareMethod value) { FCompareMethod = value; }

  int32_t DoCompare(const T* item1, const T* item2) const override {
    if (FOnCompare) return FOnCompare(item1, item2, FCompareInfo);
    if (FCompareMethod) return FCompareMethod(item1, item2, FCompareInfo);
    return TCustomSortedList<T>::DoCompare(item1, item2);
  }

 private:
  void* FCompareInfo = nullptr;
  TItemCompareEvent FOnCompare;
  TItemCompareMethod FCompareMethod = nullptr;
};

}  // namespace vistrel
