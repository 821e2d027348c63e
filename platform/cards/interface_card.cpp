/*
 * Models the card's four registers and its DMA handshake. Data bytes collect in a buffer and reach
 * the sink in batches, while a DMA block goes to the sink directly once that buffer is emptied.
 * The arm command raises the DMA request; the card then expects receive_block and terminal_count
 * calls, and the latter drops the request and may schedule the interrupt on the clock.
 */
#include "platform/cards/interface_card.h"

namespace platform::cards {

InterfaceCard::InterfaceCard(const InterfaceCardSlot& slot, hw::Clock& clock, hw::InterruptControllers& pics,
                             hw::DmaControllers& dma)
    : slot_(slot), clock_(clock), pics_(pics), dma_(dma) {
  dma_.attach(slot_.dma_channel, this);
}

InterfaceCard::~InterfaceCard() {
  // The pending event holds a raw pointer to this card, so it must not outlive it.
  if (interrupt_event_) clock_.cancel(interrupt_event_);
  dma_.attach(slot_.dma_channel, nullptr);
}

void InterfaceCard::set_sink(ByteSink* sink) {
  // Held bytes belong to the old sink, so they go out before the switch.
  flush();
  slot_.sink = sink;
}

void InterfaceCard::script_status(std::uint8_t status, std::uint64_t reads) {
  if (reads > 0) status_script_.push_back({status, reads});
}

void InterfaceCard::flush() {
  push_bytes();
  if (slot_.sink) slot_.sink->flush();
}

void InterfaceCard::push_bytes() {
  if (held_count_ && slot_.sink) slot_.sink->write(held_.data(), held_count_);
  // The count is reset even without a sink, so the bytes are then dropped and the buffer has room
  // again.
  held_count_ = 0;
}

std::uint8_t InterfaceCard::read_status() {
  ++status_reads;
  while (!status_script_.empty()) {
    Step& s = status_script_.front();
    if (s.reads == 0) {
      status_script_.pop_front();
      continue;
    }
    // Copied first, because pop_front destroys the step that `s` refers to.
    const std::uint8_t status = s.status;
    if (--s.reads == 0) status_script_.pop_front();
    return status;
  }
  return CardStatus::kReady;
}

std::uint8_t InterfaceCard::in(std::uint16_t port) {
  // The offset wraps to 16 bits: with base 0x300, port 0x2FF gives 0xFFFF and lands in the default
  // case.
  switch (static_cast<std::uint16_t>(port - slot_.base)) {
    case kCardControl: return read_status();
    case kCardAux: {
      bool done = aux_done;
      if (aux_held_ > 0) {
        --aux_held_;
        done = false;
      }
      return done ? CardAux::Done::kMask : 0x00;
    }
    default: return 0xFF;  // data and command are write-only
  }
}

void InterfaceCard::out(std::uint16_t port, std::uint8_t value) {
  if (trace) trace->push_back({port, value});
  switch (static_cast<std::uint16_t>(port - slot_.base)) {
    case kCardData:
      ++bytes_received;
      held_[held_count_++] = value;
      // Emptying at 4096 bytes keeps the next index inside the array.
      if (held_count_ == held_.size()) push_bytes();
      return;
    case kCardControl: control_ = value; return;
    case kCardAux: aux_written_ = value; return;
    case kCardCommand:
      command_ = value;
      if (value == kCommandArmDma && block_end != BlockEnd::never_starts) {
        armed_ = true;
        dma_.set_request(slot_.dma_channel, true);
      }
      return;
    default: return;
  }
}

void InterfaceCard::receive_block(const std::uint8_t* data, std::size_t bytes) {
  push_bytes();  // the bytes sent before the block come first
  ++blocks_received;
  block_bytes_received += bytes;
  if (slot_.sink && bytes) slot_.sink->write(data, bytes);
}

void InterfaceCard::terminal_count() {
  armed_ = false;
  dma_.set_request(slot_.dma_channel, false);
  if (block_end != BlockEnd::interrupt) return;
  interrupt_event_ = clock_.schedule(interrupt_delay + 1, &InterfaceCard::interrupt_due, this);
}

void InterfaceCard::interrupt_due(void* self) {
  auto* card = static_cast<InterfaceCard*>(self);
  // Zero means no event is pending, so the destructor won't cancel one that has already run.
  card->interrupt_event_ = 0;
  ++card->interrupts_raised;
  card->pics_.pulse(card->slot_.irq);
}

}  // namespace platform::cards
