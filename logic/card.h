#pragma once
// A card of a game's sequence, and the queue that holds the cards still to
// come.

// The index of a play picture (0 to 3), or -1: the none card.
class Card {
public:
    Card() = default;
    void set(int v) { value = v; }
    int get() const { return value; }
    bool operator==(const Card& other) const { return value == other.value; }
    bool operator!=(const Card& other) const { return value != other.value; }

private:
    int value = -1;
};

// First in, first out: a circular singly linked list closed by a sentinel
// whose card is the none card, so the front of an empty queue is the none
// card rather than an error. A pop does not hand the card out; it records it
// as the last popped card, which the game reads as "the card shown before".
class CardQueue {
public:
    CardQueue();
    ~CardQueue();
    CardQueue(const CardQueue&) = delete;
    CardQueue& operator=(const CardQueue&) = delete;

    bool isEmpty() const { return sentinel->next == sentinel; }
    Card front() const { return sentinel->next->value; }
    Card lastPopped() const { return popped; }

    void push(const Card& card);
    void pop();        // does nothing when empty
    void dropFront();  // removes without recording; does nothing when empty

private:
    struct Node {
        Card value;
        Node* next;
    };
    Node* sentinel;
    Node* tail;
    Card popped;
};
