// The texts of the money figures, their help and the money forms, in both languages.
import { addTexts } from './i18n.js';

addTexts({
  en: {
    'fig.paid': 'Paid', 'fig.earned': 'Earned', 'fig.outstanding': 'Outstanding', 'fig.openUnpaid': 'Still to be paid on open work',
    'fig.fees': 'Fees', 'fig.net': 'Net', 'fig.rate': 'Effective hourly rate', 'fig.none': '—', 'fig.perHour': '{amount}/h',
    'fig.paid.short': 'Paid', 'fig.earned.short': 'Earned', 'fig.outstanding.short': 'Outstanding', 'fig.openUnpaid.short': 'To be paid on open work',
    'fig.fees.short': 'Fees', 'fig.net.short': 'Net',
    'fig.paidMonth': 'Paid this month', 'fig.earnedMonth': 'Earned this month', 'fig.paidByMonth': 'Paid by month',
    'help.title': 'How figures are counted',
    'help.paid': 'Payments received, counted on the day they were paid. Fees of platforms and payment services are shown beside them; net is what was paid less those fees.',
    'help.earned': 'The price of delivered work less the fees of its payments, counted on the day it was delivered.',
    'help.outstanding': 'The price of delivered work that is not paid yet. What is still to be paid on open work is shown apart.',
    'help.rate': 'For delivered commissions with recorded time and a price: their price less fees, divided by all their hours. For a period, client or type, the sum of those prices divided by the sum of those hours, a period taking the commissions delivered in it. Unfinished work never counts, nor do payments. “—” means there is nothing to divide.',
    'help.currencies': 'Each currency is counted on its own; amounts in different currencies are never added.',
  },
  es: {
    'fig.paid': 'Cobrado', 'fig.earned': 'Ganado', 'fig.outstanding': 'Pendiente', 'fig.openUnpaid': 'Por cobrar de encargos abiertos',
    'fig.fees': 'Comisiones', 'fig.net': 'Neto', 'fig.rate': 'Tarifa efectiva por hora', 'fig.none': '—', 'fig.perHour': '{amount}/h',
    'fig.paid.short': 'Cobrado', 'fig.earned.short': 'Ganado', 'fig.outstanding.short': 'Pendiente', 'fig.openUnpaid.short': 'Por cobrar de encargos abiertos',
    'fig.fees.short': 'Comisiones', 'fig.net.short': 'Neto',
    'fig.paidMonth': 'Cobrado este mes', 'fig.earnedMonth': 'Ganado este mes', 'fig.paidByMonth': 'Cobrado por mes',
    'help.title': 'Cómo se cuentan las cifras',
    'help.paid': 'Los pagos recibidos, contados el día en que se pagaron. Las comisiones de plataformas y servicios de pago se muestran al lado; el neto es lo cobrado menos esas comisiones.',
    'help.earned': 'El precio del trabajo entregado menos las comisiones de sus pagos, contado el día de la entrega.',
    'help.outstanding': 'El precio del trabajo entregado que aún no se ha cobrado. Lo que falta por cobrar de encargos abiertos se muestra aparte.',
    'help.rate': 'Para los encargos entregados con tiempo registrado y precio: su precio menos comisiones, dividido entre todas sus horas. En un periodo, un cliente o un tipo, la suma de esos precios dividida entre la suma de esas horas; un periodo toma los encargos entregados en él. El trabajo sin terminar nunca cuenta, ni tampoco los pagos. «—» significa que no hay nada que dividir.',
    'help.currencies': 'Cada moneda se cuenta por separado; nunca se suman importes de monedas distintas.',
  },
});
