'use strict';
// The order behind bench/reference-ticket.txt, as data: each peer script lays it out through its
// library's own calls, so the layout work (centring, columns, rules) is the library's.

const ticket = {
  columns: 48,
  title: 'PIZZARIA RUVELO',
  address: ['Rua das Flores, 123 - Centro', 'Tel. (11) 4002-8922'],
  order: 'PEDIDO 4242 - DELIVERY',
  details: [
    'Data: 15/12/2026 19:42',
    'Cliente: Maria Souza',
    'Entrega: Av. Brasil, 1500 ap. 42',
    'Obs.: sem cebola na calabresa',
  ],
  items: [
    ['1x Pizza Grande Calabresa', 'R$ 42,90'],
    ['2x Pizza Grande Marguerita', 'R$ 79,80'],
    ['3x Pizza Média Portuguesa', 'R$ 103,50'],
    ['1x Pizza Grande Quatro Queijos', 'R$ 46,00'],
    ['2x Pizza Broto Frango Catupiry', 'R$ 49,80'],
    ['3x Esfiha de Carne', 'R$ 13,50'],
    ['1x Esfiha de Queijo', 'R$ 4,50'],
    ['2x Calzone de Presunto', 'R$ 59,80'],
    ['3x Refrigerante Lata 350ml', 'R$ 18,00'],
    ['1x Suco de Laranja 500ml', 'R$ 9,50'],
    ['2x Água sem Gás 500ml', 'R$ 7,00'],
    ['3x Cerveja Long Neck', 'R$ 26,70'],
    ['1x Pudim de Leite', 'R$ 12,00'],
    ['2x Petit Gâteau', 'R$ 37,80'],
    ['3x Porção de Batata Frita', 'R$ 66,00'],
    ['1x Porção de Calabresa', 'R$ 26,00'],
    ['2x Salada Caesar', 'R$ 43,00'],
    ['3x Lasanha à Bolonhesa', 'R$ 96,00'],
    ['1x Brownie com Sorvete', 'R$ 16,50'],
    ['2x Borda Recheada Catupiry', 'R$ 16,00'],
  ],
  totals: [
    ['Subtotal', 'R$ 774,30'],
    ['Taxa de entrega', 'R$ 8,00'],
  ],
  total: ['TOTAL', 'R$ 782,30'],
  payment: 'Pagamento: Cartão de crédito',
  trackPrompt: 'Acompanhe seu pedido:',
  // Model 2, module size 4, error level L: the engine's QR settings for this ticket.
  qr: { data: 'https://ruvelo.example/p/4242', model: 2, moduleSize: 4, errorLevel: 'L' },
  thanks: 'Obrigado pela preferência!',
  // Blank lines fed before the cut, as the service's printer settings do.
  feedLines: 30,
};

module.exports = ticket;
