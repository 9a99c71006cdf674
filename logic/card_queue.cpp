/*
 * Links nodes in a ring through one sentinel, so push needs no empty-queue case.
 */
#include "logic/card.h"

CardQueue::CardQueue() : sentinel(new Node{Card(), nullptr}), tail(sentinel) {
    sentinel->next = sentinel;
}

CardQueue::~CardQueue() {
    while (!isEmpty())
        pop();
    delete sentinel;
}

void CardQueue::push(const Card& card) {
    Node* node = new Node{card, sentinel};
    tail->next = node;
    tail = node;
}

void CardQueue::pop() {
    if (isEmpty())
        return;
    popped = front();
    dropFront();
}

void CardQueue::dropFront() {
    if (isEmpty())
        return;
    Node* first = sentinel->next;
    sentinel->next = first->next;
    delete first;
    // Here tail still points at the deleted node; without this reset the next push would write
    // through it.
    if (isEmpty())
        tail = sentinel;
}
